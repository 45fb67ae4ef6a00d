/*
 * Builds the service's WSDL as one string from the operations that ServiceOperations returns. Four
 * passes over the same operations append the schema types, messages, port type and binding;
 * ServiceWsdl opens the definitions element around them and adds the service with its address. The
 * sections refer to each other by name, so a suffix such as SoapIn or Response has to change in
 * each place that writes it.
 */
#include "service/wsdl.h"

#include "service/operations.h"
#include "service/soap_message.h"
#include "service/xml_text.h"

namespace hr {
namespace {

// The s prefix is bound in the definitions element that ServiceWsdl opens. A value without a case
// of its own also reads as a string.
std::string_view XsdName(XsdType type) {
  switch (type) {
    case XsdType::kInt: return "s:int";
    case XsdType::kBoolean: return "s:boolean";
    case XsdType::kString: break;
  }
  return "s:string";
}

// Strings may be left out or empty; numbers and Booleans are always there.
void AppendElement(std::string& out, std::string_view name, XsdType type) {
  out += "<s:element minOccurs=\"";
  out += type == XsdType::kString ? "0" : "1";
  out += "\" maxOccurs=\"1\" name=\"";
  out += name;
  out += "\" type=\"";
  out += XsdName(type);
  out += "\"/>";
}

// Each operation gets two wrapper elements: for one named Login, Login holds the parameters in
// their listed order and LoginResponse holds the single LoginResult.
void AppendTypes(std::string& out) {
  out += "<wsdl:types><s:schema elementFormDefault=\"qualified\" targetNamespace=\"";
  out += kServiceNamespace;
  out += "\">";
  for (const OperationSpec& op : ServiceOperations()) {
    out += "<s:element name=\"";
    out += op.name;
    out += "\"><s:complexType><s:sequence>";
    for (const ParameterSpec& param : op.params) AppendElement(out, param.name, param.type);
    out += "</s:sequence></s:complexType></s:element>";
    out += "<s:element name=\"";
    out += op.name;
    out += "Response\"><s:complexType><s:sequence>";
    AppendElement(out, std::string(op.name) + "Result", op.result);
    out += "</s:sequence></s:complexType></s:element>";
  }
  out += "</s:schema></wsdl:types>";
}

void AppendMessages(std::string& out) {
  for (const OperationSpec& op : ServiceOperations()) {
    // The empty suffix stands for the request: Login gives LoginSoapIn with element tns:Login,
    // then LoginSoapOut with tns:LoginResponse.
    for (const std::string_view suffix : {"", "Response"}) {
      out += "<wsdl:message name=\"";
      out += op.name;
      out += suffix.empty() ? "SoapIn" : "SoapOut";
      out += "\"><wsdl:part name=\"parameters\" element=\"tns:";
      out += op.name;
      out += suffix;
      out += "\"/></wsdl:message>";
    }
  }
}

void AppendPortType(std::string& out) {
  out += "<wsdl:portType name=\"HRWebServiceSoap\">";
  for (const OperationSpec& op : ServiceOperations()) {
    out += "<wsdl:operation name=\"";
    out += op.name;
    out += "\"><wsdl:input message=\"tns:";
    out += op.name;
    out += "SoapIn\"/><wsdl:output message=\"tns:";
    out += op.name;
    out += "SoapOut\"/></wsdl:operation>";
  }
  out += "</wsdl:portType>";
}

void AppendBinding(std::string& out) {
  out += "<wsdl:binding name=\"HRWebServiceSoap\" type=\"tns:HRWebServiceSoap\">"
         "<soap:binding transport=\"http://schemas.xmlsoap.org/soap/http\" style=\"document\"/>";
  for (const OperationSpec& op : ServiceOperations()) {
    out += "<wsdl:operation name=\"";
    out += op.name;
    out += "\"><soap:operation soapAction=\"";
    out += kServiceNamespace;
    // The slash is added here, so a namespace that already ended in one would give two in the
    // soapAction.
    out += '/';
    out += op.name;
    out += "\" style=\"document\"/>"
           "<wsdl:input><soap:body use=\"literal\"/></wsdl:input>"
           "<wsdl:output><soap:body use=\"literal\"/></wsdl:output></wsdl:operation>";
  }
  out += "</wsdl:binding>";
}

}  // namespace

std::string ServiceWsdl(std::string_view address) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
      "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
      "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
      "xmlns:s=\"http://www.w3.org/2001/XMLSchema\" xmlns:tns=\"";
  out += kServiceNamespace;
  out += "\" targetNamespace=\"";
  out += kServiceNamespace;
  out += "\">";
  AppendTypes(out);
  AppendMessages(out);
  AppendPortType(out);
  AppendBinding(out);
  out += "<wsdl:service name=\"HRWebService\"><wsdl:port name=\"HRWebServiceSoap\" "
         "binding=\"tns:HRWebServiceSoap\"><soap:address location=\"";
  // The address comes from the caller and is escaped, since an ampersand or a quote would break
  // the attribute. Operation and parameter names are written as they are and so must already be
  // valid XML names.
  AppendXmlEscaped(out, address, XmlPlace::kAttribute);
  out += "\"/></wsdl:port></wsdl:service></wsdl:definitions>";
  return out;
}

}  // namespace hr

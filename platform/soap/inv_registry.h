// The registry of invokable interfaces: for each contract, what the runtime
// needs to put its calls on the wire and to build its implementation.
//
// Contracts register once, when the program or module loads, before anything
// is bound; the registry lasts as long as the process.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/soap/invokable.h"

namespace hr {

class TRIOBinding;  // platform/soap/soap.h

// Invoke options of an interface (combine with |).
enum TIntfInvokeOption : uint32_t {
  ioDefault = 0,
  ioDocument = 1 << 0,  // document style: the body holds one element per call
  ioLiteral = 1 << 1,   // literal parameters
  ioSOAP12 = 1 << 2,    // SOAP 1.2 envelopes
};
using TIntfInvokeOptions = uint32_t;

struct TInvokableInterface {
  // Builds the implementation of the contract over one remote-invocation object.
  using Factory = std::function<std::unique_ptr<IInvokable>(TRIOBinding binding)>;

  TGUID iid{"00000000-0000-0000-0000-000000000000"};
  std::string name;
  std::string name_space;  // plain text; need not be a URI
  std::string wsdl_encoding;
  // "%operationName%" in it stands for the operation's name.
  std::string default_soap_action;
  TIntfInvokeOptions options = ioDefault;
  Factory factory;

  std::string SOAPActionFor(std::string_view operation) const;
};

class TInvokableClassRegistry {
 public:
  // Registering an interface again replaces what was registered for it.
  void RegisterInterface(const TGUID& iid, std::string name, std::string name_space,
                         std::string wsdl_encoding, TInvokableInterface::Factory factory);
  // These two require the interface to be registered (std::logic_error otherwise).
  void RegisterDefaultSOAPAction(const TGUID& iid, std::string action);
  void RegisterInvokeOptions(const TGUID& iid, TIntfInvokeOptions options);

  // A copy of what is registered for iid.
  std::optional<TInvokableInterface> Find(const TGUID& iid) const;

 private:
  TInvokableInterface& Entry(const TGUID& iid);

  mutable std::mutex mutex_;
  std::map<TGUID, TInvokableInterface> interfaces_;
};

// The process's registry.
TInvokableClassRegistry& InvRegistry();

}  // namespace hr

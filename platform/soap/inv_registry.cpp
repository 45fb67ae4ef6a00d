/*
 * Keeps one entry per interface id in a map behind a mutex. RegisterInterface creates the entry,
 * and the other two registrations then amend it, so they must come after it. Find returns a copy,
 * which stays valid whatever is registered later.
 */
#include "platform/soap/inv_registry.h"

#include <stdexcept>

#include "platform/soap/soap.h"

namespace hr {

std::string TInvokableInterface::SOAPActionFor(std::string_view operation) const {
  static constexpr std::string_view kPlaceholder = "%operationName%";
  std::string action = default_soap_action;
  // The search resumes after the inserted name, so a name containing the placeholder is not
  // expanded again. With "urn:a#%operationName%" and "Add", the match at 6 gives "urn:a#Add" and
  // the search goes on from 9.
  for (size_t at = action.find(kPlaceholder); at != action.npos;
       at = action.find(kPlaceholder, at + operation.size()))
    action.replace(at, kPlaceholder.size(), operation);
  return action;
}

void TInvokableClassRegistry::RegisterInterface(const TGUID& iid, std::string name,
                                                std::string name_space, std::string wsdl_encoding,
                                                TInvokableInterface::Factory factory) {
  std::lock_guard lock(mutex_);
  // Starts from defaults, so registering again also resets the SOAP action and options.
  TInvokableInterface entry;
  entry.iid = iid;
  entry.name = std::move(name);
  entry.name_space = std::move(name_space);
  entry.wsdl_encoding = std::move(wsdl_encoding);
  entry.factory = std::move(factory);
  interfaces_.insert_or_assign(iid, std::move(entry));
}

void TInvokableClassRegistry::RegisterDefaultSOAPAction(const TGUID& iid, std::string action) {
  std::lock_guard lock(mutex_);
  Entry(iid).default_soap_action = std::move(action);
}

void TInvokableClassRegistry::RegisterInvokeOptions(const TGUID& iid, TIntfInvokeOptions options) {
  std::lock_guard lock(mutex_);
  Entry(iid).options = options;
}

std::optional<TInvokableInterface> TInvokableClassRegistry::Find(const TGUID& iid) const {
  std::lock_guard lock(mutex_);
  const auto it = interfaces_.find(iid);
  if (it == interfaces_.end()) return std::nullopt;
  return it->second;
}

// Callers must hold mutex_ and keep it while they use the reference.
TInvokableInterface& TInvokableClassRegistry::Entry(const TGUID& iid) {
  const auto it = interfaces_.find(iid);
  if (it == interfaces_.end())
    throw std::logic_error("interface " + iid.ToString() + " is not registered");
  return it->second;
}

TInvokableClassRegistry& InvRegistry() {
  static TInvokableClassRegistry registry;
  return registry;
}

}  // namespace hr

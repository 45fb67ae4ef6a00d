// The operations the service provides, with their parameters and result
// types as they travel: the table behind both the dispatch and the service
// description.
#pragma once

#include <span>
#include <string_view>

namespace hr {

enum class XsdType { kString, kInt, kBoolean };

struct ParameterSpec {
  std::string_view name;
  XsdType type;
};

struct OperationSpec {
  std::string_view name;
  std::span<const ParameterSpec> params;
  XsdType result;
};

// In the order the contract declares them.
std::span<const OperationSpec> ServiceOperations();

// The operation of that name, or nullptr.
const OperationSpec* FindOperation(std::string_view name);

}  // namespace hr

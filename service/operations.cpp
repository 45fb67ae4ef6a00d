/*
 * Keeps the SOAP operations in one compile-time table that is both handed out whole and searched
 * by name, so the rows, and the parameter arrays they point at, live as long as the program.
 */
#include "service/operations.h"

#include <array>

namespace hr {
namespace {

// Parameter and operation names are the ones that travel, so "pasword" here and "FielInfo" below
// must keep their spelling.
constexpr std::array<ParameterSpec, 2> kLogin{{{"user", XsdType::kString},
                                               {"pasword", XsdType::kString}}};
constexpr std::array<ParameterSpec, 1> kDecryptStr{{{"S", XsdType::kString}}};
constexpr std::array<ParameterSpec, 1> kQuery{{{"sqlText", XsdType::kString}}};
constexpr std::array<ParameterSpec, 2> kCodeLabel{{{"LanguageIndex", XsdType::kInt},
                                                   {"FuncCode", XsdType::kString}}};
constexpr std::array<ParameterSpec, 1> kColor{{{"Code", XsdType::kInt}}};
constexpr std::array<ParameterSpec, 2> kScalar{{{"aCommandText", XsdType::kString},
                                                {"connString", XsdType::kString}}};

// The count must equal the number of rows: a higher one would add rows with empty names, which
// FindOperation("") would then find.
constexpr std::array<OperationSpec, 8> kOperations{{
    {"Login", kLogin, XsdType::kInt},
    {"DecryptStr", kDecryptStr, XsdType::kString},
    {"D_ExecuteQueryWithNoFielInfo", kQuery, XsdType::kString},
    {"D_GetCodeLabel", kCodeLabel, XsdType::kString},
    {"GetColor", kColor, XsdType::kString},
    {"ExecuteScalar", kScalar, XsdType::kString},
    {"GetIsOracle", {}, XsdType::kBoolean},
    {"GetApplicationId", {}, XsdType::kString},
}};

}  // namespace

std::span<const OperationSpec> ServiceOperations() { return kOperations; }

// Compares whole names, case included, so "login" finds nothing.
const OperationSpec* FindOperation(std::string_view name) {
  for (const OperationSpec& op : kOperations) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

}  // namespace hr

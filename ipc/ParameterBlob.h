#pragma once
// The program's conversion between a parameter map and its blob (format in
// ParameterBlobFormat.h).
//
// Encoding writes, in ascending key order, QString (kind 0), int (2), bool
// (3) and double (1) values; values of any other type (colours, lists, byte
// arrays, unsigned or 64-bit integers, language maps) get no entry.
// Decoding gives QString, double, int and bool values only; a later entry of
// a key replaces an earlier one; entries of an unknown kind are skipped.
// Neither reports an error: a damaged blob gives what could be read of it.

#include "effects/framework/parameters/ParameterMap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace didora {

std::vector<uint8_t> EncodeParameterBlob(const ParameterMap& parameters);
ParameterMap DecodeParameterBlob(const std::vector<uint8_t>& blob);
ParameterMap DecodeParameterBlob(const uint8_t* blob, size_t size);

} // namespace didora

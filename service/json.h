#pragma once

#include <nlohmann/json.hpp>

// Insertion order is part of the wire format; never use the sorted nlohmann::json.
using Json = nlohmann::ordered_json;

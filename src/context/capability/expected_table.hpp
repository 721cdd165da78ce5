#pragma once
// What pages of the window "main" are meant to be able to call, written down on its own rather
// than derived from the manifests, so that a manifest change that alters the capability shows up
// as a difference instead of silently widening or narrowing it.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/access/capability.hpp"

namespace kivo::context::capability {

struct ExpectedKey {
    std::string_view extension;
    std::string_view command;
    unsigned grants;  // how many references reach it
};

// The allowed keys in byte order of the key.
std::span<const ExpectedKey> expected_allowed_keys();

// One line per difference between `resolved` and the expected table: keys missing or extra,
// grant counts, grants other than "local pages of the window main", entries in the denied or
// command-scope tables, global scopes other than the empty one of "fs", the application-manifest
// flag. Empty when they agree.
std::vector<std::string> capability_differences(const framework::ResolvedCapability& resolved);

}  // namespace kivo::context::capability

#pragma once
// What the program grants: the permission manifests of the shell's built-in
// plugins and the plugins, and the permissions of window "main" resolved
// from its one capability.
#include <string_view>

#include "shell/ipc/permissions.hpp"
#include "shell/result.hpp"

namespace app {

// The remote pages of window "main": the local server.
inline constexpr std::string_view kRemotePagePattern = "http://localhost:3001/**";

// The fourteen manifests, in key order, and the resolved permissions of
// window "main". Every input is a constant; an error means the tables below
// contradict each other.
shell::Result<shell::PermissionData> build_permission_data();

// The manifests alone, as the capability is resolved against them.
shell::PermissionManifests build_permission_manifests();

}  // namespace app

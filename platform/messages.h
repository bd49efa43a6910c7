// The global atom table: names shared by every process of the machine, each with a 16-bit atom and
// a reference count. The table lives in run/ and belongs to the current boot: entries written
// before the machine last started count as absent, as the platform's table empties at a restart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The kernel's id of the current boot (/proc/sys/kernel/random/boot_id), or the override.
std::string BootId();
// Tests simulate a restart by giving another boot id; an empty value returns to the kernel's.
void OverrideBootId(std::optional<std::string> aBootId);

// Adds one reference to the atom of aName (case-insensitive), creating it when missing; the atom,
// or 0 when the table cannot be written.
uint16_t GlobalAddAtom(const std::string& aName);
// The atom of aName, or 0 when there is none in this boot's table.
uint16_t GlobalFindAtom(const std::string& aName);
// Drops one reference of the atom; the entry goes with its last one. False for an unknown atom.
bool GlobalDeleteAtom(uint16_t aAtom);

} // namespace platform

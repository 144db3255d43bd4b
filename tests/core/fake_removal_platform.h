// A RemovalPlatform over an in-memory file list and a registry of two views, recording every
// call in order.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "clean/removal_engine.h"

namespace velmora::testing {

// Stands in for the file system and the registry by answering calls from plain sets and maps that
// a test fills beforehand and inspects afterwards. Refusals are kept as state: a read-only file
// goes away after a grant, then an attribute reset, then the delete, and a denied 32-bit key opens
// once its own grant has come. Opening a key hands out a number that value deletion and subkey
// enumeration resolve through one shared list. Opening for a tree, enumerating and closing leave
// no entry in the call log, so expected logs must not list them.
class FakeRemovalPlatform final : public RemovalPlatform {
 public:
  // Files.
  std::set<std::u16string> files;
  // Read by IsProtectedFile alone: RemoveFile deletes a path listed here like any other, so the
  // caller has to ask first.
  std::set<std::u16string> protectedFiles;
  // Read-only (deletion refused for access) with attributes refused before the grants.
  std::set<std::u16string> readOnlyUntilGranted;
  std::set<std::u16string> inUse;  // deletion refused
  bool restartSchedulingWorks = true;

  // Registry: keys by view and path (no trailing backslash), each with its value names.
  std::map<std::pair<RegistryView, std::u16string>, std::set<std::u16string>> keys;
  std::set<std::pair<RegistryView, std::u16string>> resisting;  // deletion refused
  // Opening and deleting refused for access until the key's access list is widened.
  std::set<std::pair<RegistryView, std::u16string>> deniedUntilGranted;

  std::vector<std::u16string> calls;

  // Adds this one key and no parents; a second call for the same path replaces its value names.
  // The path is stored untrimmed but opened trimmed, so a trailing backslash would keep Open from
  // finding it.
  void AddKey(RegistryView view, std::u16string path, std::set<std::u16string> values = {}) {
    keys[{view, std::move(path)}] = std::move(values);
  }
  bool HasKey(RegistryView view, const std::u16string& path) const {
    return keys.count({view, path}) != 0;
  }

  bool IsProtectedFile(std::u16string_view path) override {
    calls.push_back(u"protected? " + std::u16string(path));
    return protectedFiles.count(std::u16string(path)) != 0;
  }
  bool SetNormalAttributes(std::u16string_view path) override {
    calls.push_back(u"attributes " + std::u16string(path));
    const bool reset = files.count(std::u16string(path)) != 0 &&
                       !(readOnlyUntilGranted.count(std::u16string(path)) && !granted_);
    // Leaving this set is what lets a later RemoveFile through; a grant alone does not change the
    // set.
    if (reset) readOnlyUntilGranted.erase(std::u16string(path));
    return reset;
  }
  void GrantFileFullControl(std::u16string_view path, std::u16string_view account) override {
    calls.push_back(u"grant " + std::u16string(account) + u" " + std::u16string(path));
    // One flag covers all files, whatever path and account were named, and it stays set for the
    // object's life.
    granted_ = true;
  }
  std::uint32_t RemoveFile(std::u16string_view path) override {
    calls.push_back(u"delete " + std::u16string(path));
    const std::u16string name(path);
    if (files.count(name) == 0) return kStatusFileNotFound;
    if (inUse.count(name) != 0) return 32;                // ERROR_SHARING_VIOLATION
    if (readOnlyUntilGranted.count(name) != 0) return 5;  // ERROR_ACCESS_DENIED
    files.erase(name);
    return kStatusSuccess;
  }
  bool RemoveFileAtRestart(std::u16string_view path) override {
    calls.push_back(u"at restart " + std::u16string(path));
    return restartSchedulingWorks;
  }

  void GrantKeyFullControl(std::u16string_view objectName) override {
    calls.push_back(u"grant key " + std::u16string(objectName));
    // "MACHINE\path\" names the key of the 32-bit view, as a 32-bit process sees it.
    const std::u16string_view name = objectName.substr(objectName.find(u'\\') + 1);
    deniedUntilGranted.erase({RegistryView::k32, Trimmed(name)});
  }
  PlatformKey OpenKeyForValues(RegistryRoot, std::u16string_view path, RegistryView view) override {
    calls.push_back(u"open values " + ViewName(view) + u" " + std::u16string(path));
    return Open(path, view);
  }
  std::uint32_t DeleteValue(PlatformKey key, std::u16string_view name) override {
    calls.push_back(u"delete value " + std::u16string(name));
    auto found = keys.find(opened_.at(key - 1));
    if (found == keys.end() || found->second.erase(std::u16string(name)) == 0) {
      return kStatusFileNotFound;
    }
    return kStatusSuccess;
  }
  PlatformKey OpenKeyForTree(RegistryRoot, std::u16string_view path, RegistryView view) override {
    return Open(path, view);
  }
  std::optional<std::u16string> EnumerateSubkey(PlatformKey key, std::uint32_t index) override {
    if (key == 0) return std::nullopt;
    // Rebuilt on each call, so deleting a subkey shifts the later ones down: with a and b present,
    // once a is gone index 0 gives b.
    const auto children = Children(opened_.at(key - 1));
    if (index >= children.size()) return std::nullopt;
    return children[index];
  }
  void CloseKey(PlatformKey) override {}
  std::uint32_t DeleteKeyInView(RegistryRoot, std::u16string_view path,
                                RegistryView view) override {
    const auto id = std::make_pair(view, Trimmed(path));
    if (keys.count(id) == 0) return kStatusFileNotFound;
    if (deniedUntilGranted.count(id) != 0) {
      calls.push_back(u"delete key refused " + ViewName(view) + u" " + id.second);
      return 5;
    }
    // A key with subkeys is refused like a resisting one, so a tree has to be removed leaves
    // first. This refusal is not logged, unlike the one above.
    if (resisting.count(id) != 0 || !Children(id).empty()) return 5;  // ERROR_ACCESS_DENIED
    calls.push_back(u"delete key " + ViewName(view) + u" " + id.second);
    keys.erase(id);
    return kStatusSuccess;
  }
  std::uint32_t DeleteKeyTree(RegistryRoot, std::u16string_view path) override {
    calls.push_back(u"delete tree " + std::u16string(path));
    const std::u16string top = Trimmed(path);
    // Denial is looked up for the top key in the 32-bit view; the loop below erases matches in
    // both views.
    if (deniedUntilGranted.count({RegistryView::k32, top}) != 0) return 5;
    bool found = false;
    for (auto it = keys.begin(); it != keys.end();) {
      const std::u16string& name = it->first.second;
      // The added backslash keeps Software\Application out when the tree is Software\App.
      if (name == top || name.rfind(top + u"\\", 0) == 0) {
        it = keys.erase(it);
        found = true;
      } else {
        ++it;
      }
    }
    return found ? kStatusSuccess : kStatusFileNotFound;
  }

 private:
  static std::u16string ViewName(RegistryView view) {
    return view == RegistryView::k32 ? u"32" : u"64";
  }
  static std::u16string Trimmed(std::u16string_view path) {
    while (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
    return std::u16string(path);
  }
  PlatformKey Open(std::u16string_view path, RegistryView view) {
    const auto id = std::make_pair(view, Trimmed(path));
    if (keys.count(id) == 0 || deniedUntilGranted.count(id) != 0) return 0;
    // Handles are positions counted from 1, which leaves 0 free to mean failure; entries are never
    // removed, so a handle outlives CloseKey and even its key.
    opened_.push_back(id);
    return opened_.size();
  }
  // The direct subkeys' names, in the registry's (sorted) order.
  std::vector<std::u16string> Children(const std::pair<RegistryView, std::u16string>& id) const {
    std::vector<std::u16string> children;
    const std::u16string prefix = id.second + u"\\";
    for (const auto& [other, values] : keys) {
      if (other.first != id.first || other.second.rfind(prefix, 0) != 0) continue;
      const std::u16string rest = other.second.substr(prefix.size());
      // Under Software\App, the key Software\App\One yields One, while Software\App\One\Two leaves
      // One\Two and is skipped.
      if (rest.find(u'\\') == std::u16string::npos) children.push_back(rest);
    }
    return children;
  }

  bool granted_ = false;
  std::vector<std::pair<RegistryView, std::u16string>> opened_;
};

}  // namespace velmora::testing

/*
 * Keeps a node's path as a stack of owned names with a parallel array of views, and resolves
 * written paths against it. push and pop change both arrays together, so that a view handed to the
 * volume matches the names. ResolvePath copies the start, then walks the written path name by
 * name, popping for ".." and pushing each entry it finds.
 */
#include "FatFile/FatNodePath.h"

#include "Fat/FatNames.h"

namespace FatCore {

namespace {

// The next name of a path from `at` on, skipping empty ones; false at the end.
bool NextComponent(FatName path, UINTN &at, FatName &component) {
  // Runs of separators count as one and a trailing one adds no name: "a\\b\" gives "a", then "b".
  while (at < path.length && path.chars[at] == u'\\') {
    ++at;
  }
  if (at == path.length) {
    return false;
  }
  UINTN start = at;
  while (at < path.length && path.chars[at] != u'\\') {
    ++at;
  }
  component = {path.chars + start, at - start};
  return true;
}

bool IsName(FatName name, const CHAR16 *text) {
  UINTN i = 0;
  for (; i < name.length; ++i) {
    if (text[i] != name.chars[i]) {
      return false;
    }
  }
  // The text must end here too, or "." would match the start of "..".
  return text[i] == 0;
}

}  // namespace

void FatNodePath::reviewAll() {
  for (UINTN i = 0; i < names_.count(); ++i) {
    views_[i] = {names_[i].chars, names_[i].length};
  }
}

bool FatNodePath::push(FatName name) {
  if (name.length > kLongestName) {
    return false;
  }
  OwnedName owned;
  for (UINTN i = 0; i < name.length; ++i) {
    owned.chars[i] = name.chars[i];
  }
  owned.length = name.length;
  if (!names_.append(*platform_, owned)) {
    return false;
  }
  // Only a placeholder, since the append to names_ may have moved the names; reviewAll then points
  // every view at its current place.
  if (!views_.append(*platform_, FatName{})) {
    names_.pop();
    return false;
  }
  reviewAll();
  return true;
}

void FatNodePath::pop() {
  names_.pop();
  views_.pop();
}

void FatNodePath::swap(FatNodePath &other) {
  names_.swap(other.names_);
  views_.swap(other.views_);
}

// `other` must be a different object, as this path is emptied before it is read. On failure the
// names pushed so far remain.
bool FatNodePath::assign(const FatNodePath &other) {
  while (!root()) {
    pop();
  }
  for (const FatName &name : other.views_) {
    if (!push(name)) {
      return false;
    }
  }
  return true;
}

bool FatNodePath::inside(const FatNodePath &directory) const {
  if (names_.count() < directory.names_.count()) {
    return false;
  }
  for (UINTN i = 0; i < directory.names_.count(); ++i) {
    if (!SameName(views_[i], directory.views_[i])) {
      return false;
    }
  }
  return true;
}

bool FatNodePath::operator==(const FatNodePath &other) const {
  return names_.count() == other.names_.count() && inside(other);
}

EFI_STATUS ResolvePath(FatVolume &volume, const FatNodePath &start, FatName name, FatNodePath &path, bool &exists,
                       FatName &missing) {
  exists = false;
  missing = {};
  if (!path.assign(start)) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (name.length > 0 && name.chars[0] == u'\\') {
    while (!path.root()) {
      path.pop();
    }
  }
  FatName component{};
  UINTN at = 0;
  bool more = NextComponent(name, at, component);
  while (more) {
    FatName current = component;
    // Reading one name ahead tells whether `current` is the last, the only one that may be missing
    // or a file.
    more = NextComponent(name, at, component);
    if (IsName(current, u".")) {
      continue;
    }
    if (IsName(current, u"..")) {
      if (path.root()) {
        return EFI_NOT_FOUND;  // the root has no parent
      }
      path.pop();
      continue;
    }
    // The name as written is found without reading the whole directory; only another case of it needs
    // the listing (opening every file of a directory in turn would otherwise read it once per file).
    DirEntry match;
    FatInfo info{};
    bool found = false;
    // The name is pushed just for the lookup; one too long to push falls through to the listing
    // and is not found there.
    if (path.push(current)) {
      found = !EFI_ERROR(volume.stat(path.view(), match, info));
      path.pop();
    }
    if (!found) {
      FatArray<DirEntry> entries;
      if (EFI_ERROR(volume.list(path.view(), entries))) {
        return EFI_NOT_FOUND;
      }
      for (const DirEntry &entry : entries) {
        if (SameName(entry.asName(), current)) {
          match = entry;
          info = FatVolume::InfoOf(entry.raw);
          found = true;
          break;
        }
      }
    }
    if (!found) {
      if (more) {
        return EFI_NOT_FOUND;
      }
      // `path` still names the directory searched, where a caller can create or move the node.
      missing = current;
      return EFI_SUCCESS;
    }
    if (more && !info.directory) {
      return EFI_NOT_FOUND;
    }
    // The entry's own name goes into the path, so a match by another case takes the spelling of
    // the directory.
    if (!path.push(match.asName())) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  // Also reached when no name is left to look up: an empty path or "." gives the start itself.
  exists = true;
  return EFI_SUCCESS;
}

}  // namespace FatCore

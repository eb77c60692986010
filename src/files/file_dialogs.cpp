#include <sys/stat.h>

#include "files/files.h"

namespace zx {

std::vector<FileFilter> DialogFilters(std::u16string_view appletFilter) {
  // The text the dialog gets: the applet's pairs, then the fixed one, '|'
  // between the strings and a double end.
  std::u16string text;
  if (appletFilter.size() >= 5) text = std::u16string(appletFilter) + u"|";
  text += u"All Documents (*.*)|*.*||";
  std::vector<std::u16string_view> strings;
  std::u16string_view rest = text;
  for (size_t bar; (bar = rest.find(u'|')) != std::u16string_view::npos;) {
    strings.push_back(rest.substr(0, bar));
    rest.remove_prefix(bar + 1);
  }
  std::vector<FileFilter> filters;
  // An empty string where a name belongs ends the list. `Text|*.txt` becomes five strings, the
  // last one empty, and so two pairs: its own and the fixed one.
  for (size_t i = 0; i < strings.size() && !strings[i].empty(); i += 2)
    filters.push_back({std::u16string(strings[i]),
                       std::u16string(i + 1 < strings.size() ? strings[i + 1] : u"")});
  return filters;
}

std::u16string_view DialogTitle(FileDialogKind kind) {
  return kind == FileDialogKind::Save ? u"Save" : u"Open";
}

std::optional<std::u16string> ChosenFile(const DeviceFolder& folder, std::u16string_view path,
                                         FileDialogKind kind) {
  std::optional<DeviceFolder::Place> place = folder.Locate(path);
  if (!place || place->isRoot() || place->folderOnly) return std::nullopt;
  struct stat st;
  if (place->found) {
    if (!folder.Stat(*place, &st) || !S_ISREG(st.st_mode)) return std::nullopt;
    return folder.DevicePath(path);
  }
  // Save names a new file too, in a folder that is there below the root.
  if (kind != FileDialogKind::Save || !Fd(folder.OpenParent(*place)).valid()) return std::nullopt;
  return DeviceFolder::DevicePathOf(*place);
}

}  // namespace zx

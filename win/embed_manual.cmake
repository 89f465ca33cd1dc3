# Writes the manual page IN as the text of lxwin_manual_roff() into OUT.
file(READ ${IN} page)
file(WRITE ${OUT} "// Generated from docs/man/lxwin.1.\n#include <string_view>\n"
  "namespace lxwin {\n"
  "std::string_view lxwin_manual_roff() {\n  static constexpr std::string_view kPage = R\"LXMAN(${page})LXMAN\";\n"
  "  return kPage;\n}\n}  // namespace lxwin\n")

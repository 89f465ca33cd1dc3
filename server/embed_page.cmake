# Writes the page file IN as a C++ string literal into OUT.
file(READ ${IN} page)
file(WRITE ${OUT} "// Generated from server/web/index.html.\n#include <string_view>\n"
  "namespace lexora::server {\n"
  "std::string_view PageHtml() {\n  static constexpr std::string_view kPage = R\"LXPAGE(${page})LXPAGE\";\n"
  "  return kPage;\n}\n}  // namespace lexora::server\n")

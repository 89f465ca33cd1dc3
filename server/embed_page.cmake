# Writes the file IN as a C++ string literal into OUT, returned by the
# function FUNCTION (default PageHtml) of namespace lexora::server.
if(NOT FUNCTION)
  set(FUNCTION PageHtml)
endif()
file(READ ${IN} page)
get_filename_component(name ${IN} NAME)
file(WRITE ${OUT} "// Generated from ${name}.\n#include <string_view>\n"
  "namespace lexora::server {\n"
  "std::string_view ${FUNCTION}() {\n  static constexpr std::string_view kPage = R\"LXPAGE(${page})LXPAGE\";\n"
  "  return kPage;\n}\n}  // namespace lexora::server\n")

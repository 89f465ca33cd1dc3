# Run at install time (install(CODE)), when the prefix is known: the paths
# that depend on it, for the files whose text or place names them.
#   LEXORA_INSTALL_SYSCONFDIR   /etc for the prefix /usr, else <prefix>/etc
#   LEXORA_INSTALL_BINDIR       <prefix>/<bindir>
#   LEXORA_INSTALL_PYTHONDIR    where the Python package goes, relative to the prefix
# LEXORA_CFG_BINDIR and LEXORA_CFG_PYTHONDIR (configured; the latter may be
# empty for "the prefix's interpreter's directory") and LEXORA_CFG_PYTHON_VERSION
# come from the build.
get_filename_component(lexora_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(lexora_prefix STREQUAL "/usr")
  set(LEXORA_INSTALL_SYSCONFDIR /etc)
else()
  set(LEXORA_INSTALL_SYSCONFDIR "${lexora_prefix}/etc")
endif()
set(LEXORA_INSTALL_BINDIR "${lexora_prefix}/${LEXORA_CFG_BINDIR}")
if(LEXORA_CFG_PYTHONDIR)
  set(LEXORA_INSTALL_PYTHONDIR "${LEXORA_CFG_PYTHONDIR}")
elseif(lexora_prefix STREQUAL "/usr")
  # Debian's interpreter: the version-independent directory of its packages.
  set(LEXORA_INSTALL_PYTHONDIR lib/python3/dist-packages)
elseif(lexora_prefix STREQUAL "/usr/local")
  # Debian's interpreter searches /usr/local/lib/python3.N/dist-packages.
  set(LEXORA_INSTALL_PYTHONDIR "lib/python${LEXORA_CFG_PYTHON_VERSION}/dist-packages")
else()
  # The layout of an interpreter (or a virtual environment) in that prefix.
  set(LEXORA_INSTALL_PYTHONDIR "lib/python${LEXORA_CFG_PYTHON_VERSION}/site-packages")
endif()

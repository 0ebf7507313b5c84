# The package's programs are built with the hardening Debian builds its own
# packages with: checked string and memory functions, stack protection, and
# relocations made read-only at start-up. Included by the top-level
# CMakeLists.txt before any target; only the Debian layout's build uses it.
if(GLYPHPAD_DEB_LAYOUT)
  # _FORTIFY_SOURCE works only with optimisation: the package build is Release.
  add_compile_definitions(_FORTIFY_SOURCE=2)
  add_compile_options(-fstack-protector-strong)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

# Most of a rebuild is linking: some sixty test, tool and bench programs against the large static libraries, about
# 9 s each with the default linker in the sanitizer build. mold links the same program in under 2 s; lld is the
# second choice. Without either the default linker is used.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=mold" RFDESK_LINKER_MOLD)
if(RFDESK_LINKER_MOLD)
  add_link_options(-fuse-ld=mold)
else()
  check_linker_flag(CXX "-fuse-ld=lld" RFDESK_LINKER_LLD)
  if(RFDESK_LINKER_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

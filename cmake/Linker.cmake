# Most of a rebuild is linking: some sixty test, tool and bench programs against the large static libraries, about
# 9 s each with the default linker in the sanitizer build and under 3 s with lld. (Debian 12's mold writes some of
# these programs with a read-only-after-relocation range that starts outside any loaded segment, and they fail to
# start.) Without lld the default linker is used.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" RFDESK_LINKER_LLD)
if(RFDESK_LINKER_LLD)
  add_link_options(-fuse-ld=lld)
endif()

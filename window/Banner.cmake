# The stored settings of the banner, the anti-aliased label and the skin:
# plain data, built on every platform so that the tag rules can be tested
# natively against the real lines. Included from the tests of the banner, the
# label and the skin and from the window's own list; the first include
# defines the library.
if(NOT TARGET banner_settings)
  add_library(banner_settings STATIC ${CMAKE_CURRENT_LIST_DIR}/BannerSettings.cpp)
  target_include_directories(banner_settings PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(banner_settings PUBLIC aafont_rules skin_rules)
endif()

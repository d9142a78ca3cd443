# The desktop shell: its configuration generated from config/, the logic that needs no window
# (part of vellora_core so the unit tests reach it), and the `vellora` executable with GTK and
# WebKitGTK and the embedded interface files.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VELLORA_GENERATED ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${VELLORA_GENERATED})

# The fixed configuration and the permission tables, generated from config/.
file(GLOB VELLORA_CONFIG_INPUTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/config/*.json ${CMAKE_SOURCE_DIR}/config/permissions/*.json)
set(VELLORA_WINDOW_ICON ${CMAKE_SOURCE_DIR}/config/icons/vellora.png)
add_custom_command(
  OUTPUT ${VELLORA_GENERATED}/context_data.cpp
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/config/tools/gen_context.py ${CMAKE_SOURCE_DIR}/config
          ${VELLORA_GENERATED}/context_data.cpp
  DEPENDS ${CMAKE_SOURCE_DIR}/config/tools/gen_context.py ${VELLORA_CONFIG_INPUTS}
  COMMENT "Generating the application configuration")
set_source_files_properties(${VELLORA_GENERATED}/context_data.cpp PROPERTIES OBJECT_DEPENDS ${VELLORA_WINDOW_ICON})
file(GLOB VELLORA_SHELL_LOGIC_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/*.cpp)
target_sources(vellora_core PRIVATE ${VELLORA_SHELL_LOGIC_SOURCES} ${VELLORA_GENERATED}/context_data.cpp)

if(VELLORA_BUILD_APP)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

  # Build-time tool: compresses the interface's files and hashes its scripts.
  add_executable(vellora_gen_assets ${CMAKE_SOURCE_DIR}/config/tools/gen_assets.cpp)
  target_link_libraries(vellora_gen_assets PRIVATE PkgConfig::BROTLI OpenSSL::Crypto Threads::Threads)

  # The interface's built files when they exist, else the build's own placeholder page.
  set(VELLORA_FRONTEND_DIST ${CMAKE_SOURCE_DIR}/apps/frontend/dist)
  file(GLOB_RECURSE VELLORA_DIST_FILES CONFIGURE_DEPENDS ${VELLORA_FRONTEND_DIST}/*)
  if(EXISTS ${VELLORA_FRONTEND_DIST}/index.html)
    set(VELLORA_ASSET_ROOT ${VELLORA_FRONTEND_DIST})
    set(VELLORA_ASSET_FILES ${VELLORA_DIST_FILES})
  else()
    set(VELLORA_ASSET_ROOT ${CMAKE_SOURCE_DIR}/config/placeholder)
    file(GLOB_RECURSE VELLORA_ASSET_FILES CONFIGURE_DEPENDS ${VELLORA_ASSET_ROOT}/*)
  endif()
  add_custom_command(
    OUTPUT ${VELLORA_GENERATED}/assets_table.cpp ${VELLORA_GENERATED}/assets.bin
    COMMAND vellora_gen_assets ${VELLORA_ASSET_ROOT} ${VELLORA_GENERATED}/assets_table.cpp ${VELLORA_GENERATED}/assets.bin
    DEPENDS vellora_gen_assets ${VELLORA_ASSET_FILES}
    COMMENT "Compressing the interface files")
  set_source_files_properties(${VELLORA_GENERATED}/assets_table.cpp PROPERTIES
    OBJECT_DEPENDS ${VELLORA_GENERATED}/assets.bin)

  file(GLOB VELLORA_SHELL_GTK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/gtk/*.cpp)
  add_executable(vellora ${CMAKE_SOURCE_DIR}/src/main.cpp ${VELLORA_SHELL_GTK_SOURCES}
                 ${VELLORA_GENERATED}/assets_table.cpp)
  target_link_libraries(vellora PRIVATE vellora_core PkgConfig::GTK3 PkgConfig::WEBKITGTK)
endif()

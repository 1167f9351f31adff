# What a system install holds beside the programs (manual pages, icons in every
# size a menu asks for, AppStream metadata, the copyright notice), and the
# Debian package CPack makes of it all.
#
# Included at the end of the top-level CMakeLists.txt, so that every program
# target exists by then. project(VERSION) is the one version: the package and
# the metainfo take it from here, as `admission-register --version` does.

include(GNUInstallDirs)

option(ADMISSION_TICKET_PACKAGE
  "Building the Debian package: a missing scdoc, rsvg-convert or gzip is an error, and the Debian changelog is installed"
  OFF)
# The AppStream component id has to stay the same for the life of the program
# (software centres key their data on it) and be a reverse domain name that the
# project controls. Replace the placeholder once the project has a domain.
set(ADMISSION_TICKET_APPSTREAM_ID "org.example.AdmissionTicket" CACHE STRING
  "AppStream component id (reverse domain name)")
set(ADMISSION_TICKET_MAINTAINER "admission-ticket developers <maintainers@admission-ticket.invalid>" CACHE STRING
  "Maintainer field of the Debian package and its changelog")

set(CPACK_PACKAGE_NAME admission-ticket)
set(packaging_src ${PROJECT_SOURCE_DIR}/packaging)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${packaging_out})

# --- one date for everything dated -------------------------------------------
# The date of the last commit (or SOURCE_DATE_EPOCH when the builder sets it),
# so that two builds of one commit give the same manual pages and metadata.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE source_date_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_result ERROR_QUIET)
  if(NOT git_result EQUAL 0 OR NOT source_date_epoch MATCHES "^[0-9]+$")
    string(TIMESTAMP source_date_epoch "%s" UTC)
  endif()
endif()
# string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set.
set(builder_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${source_date_epoch}")
string(TIMESTAMP ADMISSION_TICKET_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP ADMISSION_TICKET_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${builder_epoch}")

# --- tools that turn sources into installed files ------------------------------
find_program(ADMISSION_TICKET_SCDOC scdoc)
find_program(ADMISSION_TICKET_RSVG_CONVERT rsvg-convert)
find_program(ADMISSION_TICKET_GZIP gzip)

# Ordinary builds go on without a tool and leave out what it makes; the package
# must not silently lose its manual pages or icons.
function(admission_ticket_tool_found variable package what)
  if(${variable})
    set(tool_found TRUE PARENT_SCOPE)
    return()
  endif()
  set(tool_found FALSE PARENT_SCOPE)
  if(ADMISSION_TICKET_PACKAGE)
    message(FATAL_ERROR "${what} need ${package}: apt-get install ${package}")
  endif()
  message(STATUS "${what} are left out: ${package} is not installed")
endfunction()

set(packaging_outputs)
set(programs admission-ticket)
# The programs themselves are installed where they are defined.
if(TARGET admission-register)
  list(APPEND programs admission-register)
endif()
if(TARGET admission-checkin)
  list(APPEND programs admission-checkin)
endif()

# --- manual pages: scdoc sources, installed gzip -9n as Debian wants them ------
admission_ticket_tool_found(ADMISSION_TICKET_SCDOC scdoc "Manual pages")
set(man_found ${tool_found})
admission_ticket_tool_found(ADMISSION_TICKET_GZIP gzip "Manual pages")
if(man_found AND tool_found)
  set(man_out ${CMAKE_BINARY_DIR}/man)
  file(MAKE_DIRECTORY ${man_out})
  foreach(program IN LISTS programs)
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${program}.1.scd)
    set(page ${man_out}/${program}.1)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${source_date_epoch}
              sh -c "\"$0\" < \"$1\" > \"$2\"" ${ADMISSION_TICKET_SCDOC} ${source} ${page}
      COMMAND ${ADMISSION_TICKET_GZIP} -9nkf ${page}
      DEPENDS ${source}
      COMMENT "Manual page ${program}(1)"
      VERBATIM)
    list(APPEND packaging_outputs ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  # The launcher is the same program started in another folder: its page is
  # the window's, under its own name.
  file(CREATE_LINK admission-ticket.1.gz ${man_out}/admission-ticket-launcher.1.gz SYMBOLIC)
  install(FILES ${man_out}/admission-ticket-launcher.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(TARGET admission-checkin)
    file(CREATE_LINK admission-checkin.1.gz ${man_out}/admission-checkin-launcher.1.gz SYMBOLIC)
    install(FILES ${man_out}/admission-checkin-launcher.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()

# --- icons: the scalable one, and the fixed sizes menus and panels look for -----
admission_ticket_tool_found(ADMISSION_TICKET_RSVG_CONVERT librsvg2-bin "Icons in fixed sizes")
if(tool_found)
  set(icon_source ${PROJECT_SOURCE_DIR}/desktop/admission-ticket.svg)
  foreach(size IN ITEMS 16 32 48 64 128 256)
    set(icon ${CMAKE_BINARY_DIR}/icons/${size}x${size}/admission-ticket.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${ADMISSION_TICKET_RSVG_CONVERT} --width ${size} --height ${size} --output ${icon} ${icon_source}
      DEPENDS ${icon_source}
      COMMENT "Icon ${size}x${size}"
      VERBATIM)
    list(APPEND packaging_outputs ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
endif()

# --- AppStream metadata --------------------------------------------------------
set(ADMISSION_TICKET_METAINFO_BINARIES "")
foreach(binary IN ITEMS admission-ticket admission-ticket-launcher)
  string(APPEND ADMISSION_TICKET_METAINFO_BINARIES "    <binary>${binary}</binary>\n")
endforeach()
if(TARGET admission-checkin)
  string(APPEND ADMISSION_TICKET_METAINFO_BINARIES "    <binary>admission-checkin</binary>\n")
endif()
if(TARGET admission-register)
  string(APPEND ADMISSION_TICKET_METAINFO_BINARIES "    <binary>admission-register</binary>\n")
  set(ADMISSION_TICKET_METAINFO_COMPANION_ZH
    "配套的命令行程序 admission-register 可以从考试机构发来的 Excel 或 CSV 名单和照片生成名册，检查、导出名册，并一次打印全部准考证、各考场的签到表、门贴和桌贴。")
  set(ADMISSION_TICKET_METAINFO_COMPANION_EN
    " The companion command admission-register builds it from the authority's Excel or CSV list and photos, checks and exports it, and prints every ticket and each room's sign-in sheets, door lists and desk cards at once.")
else()
  set(ADMISSION_TICKET_METAINFO_COMPANION_ZH "")
  set(ADMISSION_TICKET_METAINFO_COMPANION_EN "")
endif()
set(metainfo ${packaging_out}/${ADMISSION_TICKET_APPSTREAM_ID}.metainfo.xml)
configure_file(${packaging_src}/admission-ticket.metainfo.xml.in ${metainfo} @ONLY)
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# --- copyright, and the changelog a Debian package carries ----------------------
install(FILES ${packaging_src}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(ADMISSION_TICKET_PACKAGE)
  configure_file(${packaging_src}/changelog.in ${packaging_out}/changelog @ONLY)
  add_custom_command(OUTPUT ${packaging_out}/changelog.gz
    COMMAND ${ADMISSION_TICKET_GZIP} -9nkf ${packaging_out}/changelog
    DEPENDS ${packaging_out}/changelog
    VERBATIM)
  list(APPEND packaging_outputs ${packaging_out}/changelog.gz)
  install(FILES ${packaging_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  if(EXISTS ${packaging_src}/lintian-overrides)
    install(FILES ${packaging_src}/lintian-overrides
      DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME})
  endif()
endif()

add_custom_target(admission_ticket_packaging_files ALL DEPENDS ${packaging_outputs})

# --- the Debian package ----------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ADMISSION_TICKET_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_ADMISSION_TICKET_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${packaging_src}/strip-binaries.cmake)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print admission tickets for an examination venue (准考证打印)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
A small desktop tool for the print desk of an examination venue. It keeps
a register of exam candidates in a local file, finds a candidate by the
18-character resident ID number, shows the particulars, and prints a
one-page A4 admission ticket (准 考 证) for the candidate shown.
The menu entry starts it in the folder 准考证 of the user's documents.]=])
if(TARGET admission-register)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[

The companion command admission-register builds the register from the
exam authority's spreadsheet (XLSX or CSV) and photos, checks and exports
it, and prints every ticket and each room's sign-in sheets, door lists and
desk cards at once, to PDF or to a printer.]=])
endif()
if(TARGET admission-checkin)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[

On the exam morning, admission-checkin (考场签到) is the window at the
door of an exam room: it takes the scans of ID cards and ticket barcodes,
shows the candidate's card with the verdict, and keeps the arrivals in a
file beside the register, from which admission-register lists the absent.]=])
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# The libraries the programs link come from dpkg-shlibdeps (libpq5 among them:
# admission-register links it for the venue's server). What no linker
# sees is added by hand: the ticket's and the window's fonts, found by family
# name at run time. Qt's platform plugins (xcb, offscreen) and its CUPS print
# plugin are loaded at run time too, but Debian 12 ships them inside
# libqt6gui6 and libqt6printsupport6, which the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libzint (the barcodes of admission-register's prints) and libqpdf (the font
# step's module) are linked, so shlibdeps names their packages.
# libcups2 is loaded on first use of a print queue, not linked.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libcups2, fonts-noto-cjk, fonts-arphic-uming, fonts-arphic-ukai, fonts-wqy-zenhei")
# The launcher asks xdg-user-dir for the documents folder (~/文档 in a Chinese
# session) and falls back to ~/Documents without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-user-dirs")
include(CPack)

# The program is built in rooms, one library each, stacked one way:
#
#   programs             the entry points of ditdahs, DITDAHS.COM and ditdahs-preview
#   run       preview    the run sequence | the page previewer
#   settings  page  host/posix  host/dos  host/memory
#   common               what every stage and host uses
#
# ditdahs_room(TARGET FOLDER [BELOW ROOM ...] SOURCES FILE ...) makes the
# library TARGET of src/FOLDER on top of the rooms BELOW. A file includes
# another by its place under src ("page/morse.h"), and finds only the files of
# its own room and of the rooms below it: each room's folder is shown to the
# compiler through a folder of its own in the build tree, and only the rooms
# that a room is linked to pass theirs on. An include that points up or
# sideways fails to build.
function(ditdahs_room target folder)
  cmake_parse_arguments(PARSE_ARGV 2 room "" "" "BELOW;SOURCES")
  add_library(${target} STATIC ${room_SOURCES})
  target_link_libraries(${target} PUBLIC ${room_BELOW})
  set(view ${PROJECT_BINARY_DIR}/rooms/${target})
  get_filename_component(parent ${view}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${view})
endfunction()

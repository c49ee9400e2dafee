# Fails when FILE is larger than LIMIT bytes; says its size either way.
file(SIZE ${FILE} size)
get_filename_component(name ${FILE} NAME)
if(size GREATER LIMIT)
  message(FATAL_ERROR "${name} is ${size} bytes, more than ${LIMIT}")
endif()
message(STATUS "${name}: ${size} bytes")

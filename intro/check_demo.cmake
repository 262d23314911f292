# Checks the intro with FFmpeg's own tools: one MPEG-4 Visual video stream of
# 640 x 480 at 25 frames a second, one stereo PCM sound stream, 5 to 10
# seconds long, decoded to the end without an error.
#   cmake -DFFPROBE=... -DFFMPEG=... -DVIDEO=.../demo.avi -P check_demo.cmake
execute_process(
  COMMAND ${FFPROBE} -v error -print_format json -show_format -show_streams ${VIDEO}
  OUTPUT_VARIABLE probe ERROR_VARIABLE probe_errors RESULT_VARIABLE probe_result)
if(NOT probe_result EQUAL 0 OR NOT probe_errors STREQUAL "")
  message(FATAL_ERROR "ffprobe failed on ${VIDEO}: ${probe_errors}")
endif()

function(expect what actual expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${what}: ${actual}, expected ${expected}")
  endif()
endfunction()

string(JSON streams LENGTH "${probe}" streams)
expect("streams" ${streams} 2)
set(videos 0)
set(sounds 0)
math(EXPR last "${streams} - 1")
foreach(i RANGE ${last})
  string(JSON type GET "${probe}" streams ${i} codec_type)
  string(JSON codec GET "${probe}" streams ${i} codec_name)
  if(type STREQUAL "video")
    math(EXPR videos "${videos} + 1")
    expect("video codec" ${codec} mpeg4)
    string(JSON width GET "${probe}" streams ${i} width)
    string(JSON height GET "${probe}" streams ${i} height)
    string(JSON rate GET "${probe}" streams ${i} r_frame_rate)
    expect("picture size" "${width}x${height}" 640x480)
    expect("frame rate" ${rate} 25/1)
  elseif(type STREQUAL "audio")
    math(EXPR sounds "${sounds} + 1")
    expect("sound codec" ${codec} pcm_s16le)
    string(JSON channels GET "${probe}" streams ${i} channels)
    expect("channels" ${channels} 2)
  endif()
endforeach()
expect("video streams" ${videos} 1)
expect("sound streams" ${sounds} 1)

string(JSON container GET "${probe}" format format_name)
expect("container" ${container} avi)
string(JSON duration GET "${probe}" format duration)
if(duration LESS 5 OR duration GREATER 10)
  message(FATAL_ERROR "length ${duration} s, expected 5 to 10 s")
endif()

execute_process(
  COMMAND ${FFMPEG} -v error -i ${VIDEO} -f null -
  ERROR_VARIABLE decode_errors RESULT_VARIABLE decode_result)
if(NOT decode_result EQUAL 0 OR NOT decode_errors STREQUAL "")
  message(FATAL_ERROR "ffmpeg does not play ${VIDEO} cleanly: ${decode_errors}")
endif()
message(STATUS "demo.avi: 640x480, 25/1, ${duration} s, mpeg4 + pcm_s16le")

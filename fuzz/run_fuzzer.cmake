# One bounded run of a fuzz target for ctest: first every checked-in crash input is replayed once,
# then the fuzzer runs for SECONDS from the seed corpus, writing what it finds into a scratch
# folder (never into the checked-in seeds). Fails on any crash, leak, sanitizer report or time-out.
#   cmake -DFUZZER=... -DWORK=... -DSEEDS=... -DREGRESSIONS=... -DSECONDS=... -DMAX_LEN=... -P
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)

file(GLOB regressions LIST_DIRECTORIES false ${REGRESSIONS}/*)
if(regressions)
  execute_process(COMMAND ${FUZZER} -runs=1 -timeout=30 ${regressions}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${FUZZER}: a checked-in crash input fails again (exit ${status})")
  endif()
endif()

execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -max_len=${MAX_LEN} -timeout=10
                        -rss_limit_mb=2048 -print_final_stats=1
                        -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus ${SEEDS}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER}: the fuzzer failed (exit ${status}); the input is in ${WORK}/artifacts")
endif()

# Tests that measure real time run alone: next to the rest of the suite on a
# two-core machine their frames are late for want of a core, not of the code.
set_tests_properties(WindowLoopTest.QuitsAfterTheGivenPresentsAndWritesTheirTimes PROPERTIES RUN_SERIAL TRUE)

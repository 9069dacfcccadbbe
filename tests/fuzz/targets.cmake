# Every fuzz target: tests/fuzz/<name>.cpp, with its seeds in tests/fuzz/corpus/<name>.
set(TESSAVO_FUZZ_TARGETS
    fuzz_amf0 fuzz_amf3 fuzz_chunk fuzz_socket fuzz_sharedobject fuzz_command fuzz_aggregate
    fuzz_audiodecoder fuzz_netconnection fuzz_rtmpt fuzz_recordedfile)

# Every fuzz target: tests/fuzz/<name>.cpp, with its seeds in tests/fuzz/corpus/<name>.
set(TESSAVO_FUZZ_TARGETS
    fuzz_amf0 fuzz_amf3 fuzz_chunk fuzz_socket fuzz_sharedobject fuzz_command fuzz_aggregate
    fuzz_audiodecoder fuzz_netconnection fuzz_rtmpt fuzz_recordedfile fuzz_userpicture
    fuzz_webapirecords fuzz_socketrequests fuzz_sandboxcommands fuzz_webcontrol)

# How many inputs a target's smoke tries: some seconds' worth on one core. Slow targets (a
# whole client connection, a decoder, a media file) try fewer.
set(TESSAVO_FUZZ_DEFAULT_RUNS 50000)
set(TESSAVO_FUZZ_RUNS_fuzz_amf0 40000)
set(TESSAVO_FUZZ_RUNS_fuzz_amf3 60000)
set(TESSAVO_FUZZ_RUNS_fuzz_chunk 150000)
set(TESSAVO_FUZZ_RUNS_fuzz_socket 300000)
set(TESSAVO_FUZZ_RUNS_fuzz_sharedobject 300000)
set(TESSAVO_FUZZ_RUNS_fuzz_command 150000)
set(TESSAVO_FUZZ_RUNS_fuzz_aggregate 250000)
set(TESSAVO_FUZZ_RUNS_fuzz_rtmpt 500000)
set(TESSAVO_FUZZ_RUNS_fuzz_audiodecoder 12000)
set(TESSAVO_FUZZ_RUNS_fuzz_netconnection 15000)
set(TESSAVO_FUZZ_RUNS_fuzz_recordedfile 3000)
set(TESSAVO_FUZZ_RUNS_fuzz_userpicture 300000)
set(TESSAVO_FUZZ_RUNS_fuzz_webapirecords 200000)
set(TESSAVO_FUZZ_RUNS_fuzz_socketrequests 40000)
set(TESSAVO_FUZZ_RUNS_fuzz_sandboxcommands 600)
set(TESSAVO_FUZZ_RUNS_fuzz_webcontrol 200000)

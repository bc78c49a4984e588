# The sources of the codec core, folder by folder. A new file is added here,
# except in src/platform/x86 and src/platform/arm, whose files are found by
# name (below).

set(QUARTET_API_SOURCES
  ${PROJECT_SOURCE_DIR}/src/api/bitrate_config.cpp
  ${PROJECT_SOURCE_DIR}/src/api/exports.cpp
  ${PROJECT_SOURCE_DIR}/src/api/input_tail.cpp
  ${PROJECT_SOURCE_DIR}/src/api/rate_key.cpp
)
set(QUARTET_CODER_SOURCES
  ${PROJECT_SOURCE_DIR}/src/coder/channel_state.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/memory.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/pcm.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/tables.cpp
)
set(QUARTET_DECODER_SOURCES
  ${PROJECT_SOURCE_DIR}/src/coder/decoder/decode_frame.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/decoder/decode_values.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/decoder/decoder_state.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/decoder/dequantise.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/decoder/empty_frame.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/decoder/frame_steps.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/decoder/packed_code_tables.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/decoder/parse_channel.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/decoder/read_channel.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/decoder/synthesise.cpp
)
set(QUARTET_DSP_SOURCES
  ${PROJECT_SOURCE_DIR}/src/coder/dsp/dct4_fast_tables.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/dsp/filter_bank.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/dsp/gain_curve.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/dsp/gain_ramp.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/dsp/joint_stereo.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/dsp/mdct.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/dsp/overlap_band.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/dsp/qmf_kernels_generic.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/dsp/qmf_prototype.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/dsp/qmf_states.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/dsp/qmf_tree.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/dsp/transform_states.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/dsp/windows.cpp
)
set(QUARTET_ENCODER_SOURCES
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/analyse_frame.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/bit_count.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/bit_writer.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/encode_channels.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/encode_frame.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/encoder_channel.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/encoder_state.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/frame_writer.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/quantise.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/strategy.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/tonal_extraction.cpp
)
set(QUARTET_REFERENCE_SOURCES
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/reference/allocate_bits.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/reference/allocation_estimates.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/reference/reference_strategy.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/reference/transient_detection.cpp
)
set(QUARTET_PERCEPTUAL_SOURCES
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/perceptual/allocation_kernels.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/perceptual/fft.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/perceptual/masking_model.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/perceptual/mirror_images.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/perceptual/noise_allocation.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/perceptual/peak_components.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/perceptual/perceptual_strategy.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/perceptual/temporal_model.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/encoder/perceptual/tonal_refinement.cpp
)
# The perceptual encoder's fixed-count loops stay in registers only once
# unrolled: its optimised builds take -O3 (which, without fast-math, leaves
# every floating-point result as it is).
set_source_files_properties(${QUARTET_PERCEPTUAL_SOURCES} PROPERTIES
  COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
set(QUARTET_HUFF_SOURCES
  ${PROJECT_SOURCE_DIR}/src/coder/huff/code_books.cpp
  ${PROJECT_SOURCE_DIR}/src/coder/huff/code_table.cpp
)
set(QUARTET_PLATFORM_SOURCES
  ${PROJECT_SOURCE_DIR}/src/platform/describe_processor.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/fixed_merge_history.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/install_kernels.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/processor_facts.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/qmf_kernels_family5.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/select_kernels.cpp
)
# What the operating system says about the processor.
if(WIN32)
  list(APPEND QUARTET_PLATFORM_SOURCES
    ${PROJECT_SOURCE_DIR}/src/platform/instruction_trial_windows.cpp
    ${PROJECT_SOURCE_DIR}/src/platform/system_facts_windows.cpp)
else()
  list(APPEND QUARTET_PLATFORM_SOURCES ${PROJECT_SOURCE_DIR}/src/platform/system_facts_posix.cpp)
endif()
# The x86 kernels: every file of src/platform/x86 itself (not of folders below
# it), each built with the instruction-set flags its name's suffix asks for, so
# that a new kernel is its own file plus one line in its tier's table.
# Contraction stays off: a kernel fuses a multiply-add only where it says so.
file(GLOB QUARTET_PLATFORM_X86_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/platform/x86/*.cpp)
function(quartet_isa_flags source)
  if(source MATCHES "_avx2\\.cpp$")
    set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-ffp-contract=off")
  elseif(source MATCHES "_sse41\\.cpp$")
    set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-msse4.1;-ffp-contract=off")
  endif()
endfunction()

set(QUARTET_CORE_SOURCES
  ${QUARTET_API_SOURCES}
  ${QUARTET_CODER_SOURCES}
  ${QUARTET_DECODER_SOURCES}
  ${QUARTET_DSP_SOURCES}
  ${QUARTET_ENCODER_SOURCES}
  ${QUARTET_REFERENCE_SOURCES}
  ${QUARTET_PERCEPTUAL_SOURCES}
  ${QUARTET_HUFF_SOURCES}
  ${QUARTET_PLATFORM_SOURCES}
)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
  list(APPEND QUARTET_CORE_SOURCES ${QUARTET_PLATFORM_X86_SOURCES})
  foreach(source ${QUARTET_PLATFORM_X86_SOURCES})
    quartet_isa_flags(${source})
  endforeach()
endif()
# The 64-bit ARM kernels, found by name as the x86 ones are. Advanced SIMD
# (NEON) belongs to the architecture, so they need no flags of their own.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  file(GLOB QUARTET_PLATFORM_ARM_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/platform/arm/*.cpp)
  list(APPEND QUARTET_CORE_SOURCES ${QUARTET_PLATFORM_ARM_SOURCES})
endif()

// The inner loops of the colour survey: what each pixel of a run of pixels
// does to the survey's tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Sets marked[cell_index_of_slots(pixel)] to 1 for each of the count pixels
// of slots (four slots a pixel).
using CellMarker = void (*)(const std::uint8_t* slots, std::size_t count, std::uint8_t* marked);

// For each pixel x of the width pixels of row, in order, whose cell c has
// earliest_x[c] > x: sets earliest_x[c] to x and earliest_y[c] to y.
using EarliestMeeter = void (*)(const std::uint8_t* row, std::uint32_t width, std::uint32_t y,
                                std::uint32_t* earliest_x, std::uint32_t* earliest_y);

struct SurveyLoops {
    const char* name;
    CellMarker mark;
    EarliestMeeter meet;
};

// Every implementation of the survey loops this processor can run, the
// plain one first; the last is the fastest.
const std::vector<SurveyLoops>& survey_loop_implementations();

// The fastest survey loops this processor runs, chosen once.
const SurveyLoops& survey_loops();

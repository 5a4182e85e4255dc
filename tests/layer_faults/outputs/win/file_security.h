// A header of one system's forms.
#pragma once

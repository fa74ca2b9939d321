"""Protocols 2 to 5 write the very bytes that stored pickles hold."""
import json
import pathlib
import pickle

import pytest

from pickle_samples import SAMPLES

TESTS_DIR = pathlib.Path(__file__).resolve().parent
PINNED = json.loads((TESTS_DIR / "pinned_pickles.json").read_text())


@pytest.mark.parametrize("protocol", [2, 3, 4, 5])
@pytest.mark.parametrize("name", SAMPLES)
def test_protocols_2_to_5_write_the_pinned_bytes(name, protocol):
    assert pickle.dumps(SAMPLES[name](), protocol).hex() == PINNED[name][str(protocol)]

"""The examples that the main job runs, end to end."""
import os
import subprocess
import sys

from conftest import MODULE_DIR, ROOT


def run_example(name):
    env = dict(os.environ, PYTHONPATH=str(MODULE_DIR))
    result = subprocess.run([sys.executable, str(ROOT / "examples" / name)], capture_output=True, text=True,
                            env=env, timeout=120)
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout.splitlines()


def test_frame_metadata_example_flattens_the_tiles_into_the_frame():
    lines = run_example("build_frame_metadata.py")
    assert lines[0] == "frame of stream cam0, 2 tiles:"
    labels = [line.split()[0] for line in lines[1:] if not line.startswith("    ")]
    assert labels == ["person", "car"]


def test_pipeline_example_tracks_the_detections_of_every_frame():
    lines = run_example("gstreamer_pipeline.py")
    assert [line.split(":")[0] for line in lines] == ["frame %d" % n for n in range(10)]
    for line in lines[2:]:
        # Confirmed tracks keep their IDs from frame to frame, with the classifications added upstream.
        assert "#1 car 0.90" in line and line.count(" red") == 1
        assert "#2 person 0.75" in line and line.endswith("walking")

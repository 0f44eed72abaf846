# %% [markdown]
# # The KRV adapter from Python: a walk-through
#
# Cells in the percent format: open this file in Jupyter (with jupytext), VS Code or Spyder and
# run it cell by cell, or run it whole with `python3 krv_walkthrough.py`. Without an adapter,
# start the simulator first, with D/A output 0 wired back to input 0 and a sine on input 1:
#
#     krvsim --signal0 dac0 --signal1 sine:freq=1000,amp=1,offset=1.2

# %%
import numpy as np

import krv

krv.find()  # the attached adapters: (port, model, device)

# %% [markdown]
# Open the first one (or `krv.open(port=5)`, `krv.open(device="/dev/ttyUSB0")`). `with`
# closes it at the end; here it stays open for the cells below.

# %%
a = krv.open()
a.model, a.identification

# %% [markdown]
# One reading of each input, in volts, and a D/A level read back through the wire.

# %%
a.da(channel=0, volts=1.5)
a.read_all()

# %% [markdown]
# A block: 4096 samples every 51 µs from input 1. The periods are the adapter's
# (`krv.PERIODS`); anything else is a `ValueError` listing them.

# %%
c = a.capture(samples=4096, period="51us", channel=1)
c, c.volts.dtype, c.period, c.start

# %% [markdown]
# numpy does the checking: the sine's level and its frequency from the zero crossings.

# %%
centred = c.volts - c.volts.mean()
crossings = np.flatnonzero(np.diff(np.signbit(centred)))
frequency = (len(crossings) - 1) / 2 / (c.t[crossings[-1]] - c.t[crossings[0]])
round(float(c.volts.mean()), 3), round(float(frequency))

# %% [markdown]
# The plot, with matplotlib (Debian: python3-matplotlib).

# %%
import matplotlib

if __name__ == "__main__":
    matplotlib.use("Agg")  # run whole as a script: into a file, no window
import matplotlib.pyplot as plt

figure, axes = plt.subplots(figsize=(8, 3))
axes.plot(c.t * 1e3, c.volts, linewidth=0.8)
axes.set(xlabel="ms after the start", ylabel="V", title=f"{c.model}, input {c.channel}")
figure.savefig("walkthrough.png", dpi=100)

# %% [markdown]
# Files for the other tools: a sigrok session for PulseView and sigrok-cli, a CSV, and pandas.

# %%
c.save("walkthrough.sr")
c.save("walkthrough.csv")
c.to_pandas().describe()

# %% [markdown]
# Failures are exceptions: `krv.TimeoutError`, `krv.ResponseError`, `krv.LineClosedError`,
# `krv.RefusedError`, `krv.NoAdapterError`, all `krv.Error`, with the English cause as their
# message and the handheld's message box as `.box`.

# %%
try:
    a.gpio["C"].write(1)  # port C is still an input
except krv.RefusedError as error:
    print(error)
a.gpio["C"].mode = "push-pull"
a.gpio["C"].write(1)
a.close()

@echo -off
fs0:
echo "This machine keeps its disk and variables in build/run (FRESH=1 starts over)."

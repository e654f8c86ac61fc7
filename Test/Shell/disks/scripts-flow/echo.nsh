echo shown
  echo indented
@echo hidden
# a comment line

@echo -off
echo quiet
echo -on
echo loud

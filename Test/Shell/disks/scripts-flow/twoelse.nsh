if a eq b then
else
  echo first else
else
  echo never
endif

if a eq a then
  echo never

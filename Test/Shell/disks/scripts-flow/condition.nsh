if %c% then
  echo %c% holds
else
  echo %c% fails
endif

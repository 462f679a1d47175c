<?php
$i = 0; $sum = 0; $s = "";
while ($i < 10000000) {
  $sum = ($sum + $i * 3) % 1000003;
  if ($i % 1000000 == 0) { $s = $s . "x"; }
  $i = $i + 1;
}
echo $sum, " ", $s, "\n";

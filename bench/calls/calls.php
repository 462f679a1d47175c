<?php
function add($a, $b) { return $a + $b; }
$i = 0; $s = 0;
while ($i < 300000) { $s = add($s, $i) % 1000003; $i = $i + 1; }
echo $s, "\n";

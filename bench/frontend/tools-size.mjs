#!/usr/bin/env node
// The gzip bytes (level 9) of the JavaScript and CSS the tools screen loads:
// a page built from the screen alone (never shipped), so the figure holds the
// screen with everything it needs, the Svelte runtime and shared parts too.
//
//   node bench/frontend/tools-size.mjs
import { buildComponentPage } from './lib/component-page.mjs';

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const bench = await buildComponentPage('tools-screen');
try {
	const { js, css } = bench.gzipSizes();
	console.log(`tools screen alone: JS ${kb(js)}, CSS ${kb(css)} (gzip -9)`);
} finally {
	bench.remove();
}

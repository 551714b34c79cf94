// The review overlay as the app's build makes it: the front end's own
// bundling module (frontend/src/lib/review/overlay/bundle.ts), compiled for
// Node, so a benchmark page gets the same overlay text and virtual module.
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const frontend = fileURLToPath(new URL('../../../frontend/', import.meta.url));
const { buildSync } = createRequire(join(frontend, 'package.json'))('esbuild');
const source = join(frontend, 'src/lib/review/overlay/bundle.ts');
// Beside the front end's packages, so that the module finds its esbuild.
const folder = join(frontend, 'node_modules/.cache/quilo-bench');
mkdirSync(folder, { recursive: true });
const outfile = join(folder, 'overlay-bundle.mjs');
buildSync({
	entryPoints: [source],
	bundle: true,
	format: 'esm',
	platform: 'node',
	packages: 'external',
	outfile,
	// The module finds the overlay's entry beside its own source.
	define: { 'import.meta.url': JSON.stringify(pathToFileURL(source).href) },
	logLevel: 'error'
});
const bundle = await import(pathToFileURL(outfile).href);

/** The overlay script, minified, as one text. */
export const buildOverlay = () => bundle.reviewOverlayText();

/** The Vite plug-in answering "virtual:quilo-review-overlay" with the overlay. */
export const overlayPlugin = () => bundle.reviewOverlayPlugin();

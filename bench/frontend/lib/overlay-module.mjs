// The review overlay as the app's build makes it (see
// frontend/src/lib/review/overlay/bundle.ts), and the virtual module that
// hands it to a benchmark page built with the front end's own set-up.
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const frontend = fileURLToPath(new URL('../../../frontend/', import.meta.url));
const { buildSync } = createRequire(join(frontend, 'package.json'))('esbuild');

/** The overlay script, minified, as one text. */
export function buildOverlay() {
	return buildSync({
		entryPoints: [join(frontend, 'src/lib/review/overlay/main.ts')],
		bundle: true,
		format: 'iife',
		minify: true,
		write: false,
		target: 'es2022',
		legalComments: 'none'
	}).outputFiles[0].text;
}

/** A Vite plug-in answering "virtual:quilo-review-overlay" with `overlay`. */
export const overlayModule = (overlay) => ({
	name: 'quilo-review-overlay',
	resolveId: (id) => (id === 'virtual:quilo-review-overlay' ? '\0overlay' : null),
	load: (id) => (id === '\0overlay' ? `export default ${JSON.stringify(overlay)};` : null)
});

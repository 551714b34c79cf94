// Bundles the overlay into one IIFE text at build time, for `vite build` and
// Vitest alike: `import overlay from 'virtual:quilo-review-overlay'`.
// tests/iterate/CMakeLists.txt bundles it with the same options for the
// overlay suite in Chromium: keep the two alike.
import { buildSync } from 'esbuild';
import { fileURLToPath } from 'node:url';

const ID = 'virtual:quilo-review-overlay';
const RESOLVED = `\0${ID}`;
const ENTRY = fileURLToPath(new URL('./main.ts', import.meta.url));

export function reviewOverlayText(): string {
	const out = buildSync({
		entryPoints: [ENTRY],
		bundle: true,
		format: 'iife',
		minify: true,
		write: false,
		target: 'es2022',
		legalComments: 'none'
	});
	return out.outputFiles[0]!.text;
}

export function reviewOverlayPlugin() {
	return {
		name: 'quilo-review-overlay',
		resolveId: (id: string) => (id === ID ? RESOLVED : null),
		load(id: string) {
			if (id !== RESOLVED) return null;
			return `export default ${JSON.stringify(reviewOverlayText())};`;
		}
	};
}

import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';
import { reviewOverlayPlugin } from './src/lib/review/overlay/bundle';
import { textChunksPlugin } from './src/lib/texts/split-plugin';

export default defineConfig({
	plugins: [tailwindcss(), sveltekit(), reviewOverlayPlugin(), textChunksPlugin()],
	server: { port: 9393, strictPort: true },
	// Component tests mount Svelte's client build in the test document.
	resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
	test: {
		include: ['src/**/*.test.ts'],
		environment: 'jsdom'
	}
});

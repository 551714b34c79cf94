import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';
import { reviewOverlayPlugin } from './src/lib/review/overlay/bundle';
import { textChunksPlugin } from './src/lib/texts/split-plugin';

// Test files that touch no DOM run in plain Node: a jsdom document for each of
// them was most of the unit tests' time. Any other file, a new one included,
// gets jsdom.
const withoutDom = [
	'src/hooks.test.ts',
	'src/lib/account/account-service.test.ts',
	'src/lib/account/catalogue.test.ts',
	'src/lib/account/json-store.test.ts',
	'src/lib/agent/settings-meta.test.ts',
	'src/lib/api/helpers.test.ts',
	'src/lib/api/request.test.ts',
	'src/lib/api/settings.test.ts',
	'src/lib/api/uploads.test.ts',
	'src/lib/app/colors.test.ts',
	'src/lib/app/names.test.ts',
	'src/lib/app/palette.test.ts',
	'src/lib/app/phone.test.ts',
	'src/lib/app/player.test.ts',
	'src/lib/app/upcoming.test.ts',
	'src/lib/blocks/board.test.ts',
	'src/lib/blocks/brand-report.test.ts',
	'src/lib/blocks/files.test.ts',
	'src/lib/blocks/info.test.ts',
	'src/lib/blocks/logic.test.ts',
	'src/lib/blocks/module-state.test.ts',
	'src/lib/blocks/question-kit.test.ts',
	'src/lib/blocks/questions.test.ts',
	'src/lib/blocks/sealing.test.ts',
	'src/lib/builder/model.test.ts',
	'src/lib/builder/publishing.test.ts',
	'src/lib/calls/page-logic.test.ts',
	'src/lib/calls/recorder-files.test.ts',
	'src/lib/calls/recording-target.test.ts',
	'src/lib/calls/scene-painter.test.ts',
	'src/lib/calls/schedule.test.ts',
	'src/lib/claude/mcp.test.ts',
	'src/lib/claude/stream.test.ts',
	'src/lib/console/navigation.test.ts',
	'src/lib/console/palette-items.test.ts',
	'src/lib/console/tabs.test.ts',
	'src/lib/frame/failure.test.ts',
	'src/lib/frame/release-notes.test.ts',
	'src/lib/quotes/logic.test.ts',
	'src/lib/texts/texts.test.ts',
	'src/lib/tools/prompt-draft.test.ts',
	'src/lib/tools/schema-form.test.ts',
	'src/lib/tools/tool-result.test.ts'
];

// Test files share their worker's modules and document with the files run
// before them (no fresh import of every library per file, most of the unit
// tests' time), so each file leaves the document and the globals as it found
// them. A file gets modules and a document of its own when sharing cannot
// work: it mocks a module (an earlier file may have imported the real one), it
// installs the shell's bridges (read-only for the life of a page by design), or
// its Claude runs leave the timer that closes a run's channel a few seconds
// after its exit, which would fire in a later file without a shell.
const ownModules = [
	'src/lib/app/downloads.test.ts',
	'src/lib/blocks/question-kit.test.ts',
	'src/lib/builder/preview.test.ts',
	'src/lib/frame/refresher.test.ts',
	'src/lib/review/claude.test.ts',
	'src/lib/shell/call-bridge.test.ts',
	'src/lib/tools/prompt-runner.test.ts'
];
const nodeOwn = withoutDom.filter((file) => ownModules.includes(file));
const nodeShared = withoutDom.filter((file) => !ownModules.includes(file));

export default defineConfig({
	plugins: [tailwindcss(), sveltekit(), reviewOverlayPlugin(), textChunksPlugin()],
	server: { port: 9393, strictPort: true },
	// Component tests mount Svelte's client build in the test document.
	resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
	test: {
		// Fake timers driven through hours of a recording take seconds on a
		// busy two-core machine: the default 5 s would fail them there.
		testTimeout: 30_000,
		// Libraries bundled into one module each: every test file imports them
		// afresh, and their hundreds of small files were most of the import time.
		deps: { optimizer: { client: { enabled: true }, ssr: { enabled: true } } },
		projects: [
			{
				extends: true,
				test: { name: 'node', include: nodeShared, environment: 'node', isolate: false }
			},
			{
				extends: true,
				test: { name: 'node-own', include: nodeOwn, environment: 'node', isolate: true }
			},
			{
				extends: true,
				test: {
					name: 'dom',
					include: ['src/**/*.test.ts'],
					exclude: [...withoutDom, ...ownModules],
					environment: 'jsdom',
					isolate: false,
					setupFiles: ['src/lib/testing/fresh-document.ts']
				}
			},
			{
				extends: true,
				test: {
					name: 'dom-own',
					include: ownModules,
					exclude: withoutDom,
					environment: 'jsdom',
					isolate: true
				}
			}
		]
	}
});

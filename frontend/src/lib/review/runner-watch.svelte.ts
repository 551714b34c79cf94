// The review session's view of a runner: its Claude Code hand-off members.
import { texts } from '$lib/texts';
import type { ClaudeHandOff } from './backend';
import type { ReviewRunner } from './runner.svelte';

export function runnerHandOff(runner: ReviewRunner): ClaudeHandOff {
	return {
		async claude(note, steer) {
			const t = texts.t.claude;
			const missing = runner.missing;
			if (missing === 'folder') throw new Error(t.noFolderOverlay);
			if (missing === 'mcp') throw new Error(t.noWebflowMcp);
			if (runner.busy) throw new Error(t.busy);
			await runner.start([note], steer);
			if (runner.status === 'error') throw new Error(runner.error || 'Claude');
		},
		claudeOf: (id) => ({
			working: runner.sent.includes(id) && runner.busy,
			answer: runner.answers[id]?.message ?? null
		}),
		watch(changed) {
			let first = true;
			return $effect.root(() => {
				$effect(() => {
					const finished =
						runner.status === 'done' || runner.status === 'error' || runner.status === 'stopped';
					void runner.answers;
					void runner.sent;
					if (first) {
						first = false;
						return;
					}
					changed(finished);
				});
			});
		}
	};
}

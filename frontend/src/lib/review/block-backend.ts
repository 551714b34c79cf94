// The default back end of the app's session: the notes are items of the
// reviewed block, reached through the shared customer client; the team's
// hand-off to Claude Code goes through the block's review runner.
import { customerApi } from '$lib/frame/services.svelte';
import { itemsReviewBackend } from './backend';
import { itemsApi } from './items-api';
import type { ReviewTarget } from './notes';
import { reviewRunnerFor, type ReviewRunner } from './runner.svelte';
import { runnerHandOff } from './runner-watch.svelte';
import type { ReviewBackend } from './session.svelte';

export const blockItemsApi = (target: ReviewTarget) =>
	itemsApi(customerApi, target.companyId, target.instance, target.block);

export const blockRunner = (target: ReviewTarget): ReviewRunner =>
	reviewRunnerFor(target, {
		attachment: (id, name) => blockItemsApi(target).attachmentBytes(id, name)
	});

export function blockReviewBackend(target: ReviewTarget): ReviewBackend {
	return itemsReviewBackend(blockItemsApi(target), runnerHandOff(blockRunner(target)));
}

// The page's archive API object and its chat states.
import { apiRequest } from '$lib/frame/services.svelte';
import { claudeClient } from '$lib/claude/client';
import { invoke } from '$lib/shell';
import { createArchiveApi } from './api';
import { ChatStates } from './chat.svelte';

export const archiveApi = createArchiveApi(invoke, (path, init) => apiRequest(path, init));

/** One conversation per module instance, for as long as the page lives. */
export const chatStates = new ChatStates(() => ({
	api: archiveApi,
	claudeStop: (id) => claudeClient.stop(id)
}));

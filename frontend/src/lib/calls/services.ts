// The calls screens' page-wide requests, over the frame's request function.
import { apiRequest } from '$lib/frame/services.svelte';
import { createCallsApi } from './calls-api';

export const callsApi = createCallsApi(apiRequest);
